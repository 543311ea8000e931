// intervaltree.cpp: build, copy and overlap query of the centred interval
// tree over function intervals.

#include "proginfo/intervaltree.h"

#include <algorithm>

// Equal starts put the longer interval first, so an enclosing function comes
// before the inline expansion that begins at its first byte.
static bool _ByStart(const FUNC_INTERVAL& a, const FUNC_INTERVAL& b) {
  return a.start != b.start ? a.start < b.start : a.end > b.end;
}

CIntervalTree::CIntervalTree(std::vector<FUNC_INTERVAL>& v, int depth, U64 leftExtent, U64 rightExtent) {
  depth--;
  if (depth <= 0 || v.size() < 64) {
    std::stable_sort(v.begin(), v.end(), _ByStart);
    intervals = v;
    return;
  }
  U64 leftp = leftExtent, rightp = rightExtent;
  if (leftExtent == 0 && rightExtent == 0) {
    std::stable_sort(v.begin(), v.end(), _ByStart);
    leftp = v.front().start;
    rightp = 0;
    for (const FUNC_INTERVAL& i : v) rightp = std::max(rightp, i.end);
  }
  centre = v[v.size() / 2].start;
  std::vector<FUNC_INTERVAL> lefts, rights;
  for (const FUNC_INTERVAL& i : v) {
    if (i.end < centre) lefts.push_back(i);
    else if (i.start > centre) rights.push_back(i);
    else intervals.push_back(i);
  }
  if (!lefts.empty()) left = new CIntervalTree(lefts, depth, leftp, centre);
  if (!rights.empty()) right = new CIntervalTree(rights, depth, centre, rightp);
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
