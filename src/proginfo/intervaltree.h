// intervaltree.h: the centred interval tree over the code intervals of the
// program's functions and inline expansions.
#pragma once

#include <vector>
#include "foundation/types.h"

typedef U64 ELF_SYM_HANDLE;

struct FUNC_INTERVAL {
  U64 start;              // first address
  U64 end;                // last address, inclusive
  ELF_SYM_HANDLE handle;  // function or inline expansion
};

class CIntervalTree {
 public:
  std::vector<FUNC_INTERVAL> intervals;  // intervals containing the centre, by start
  CIntervalTree* left = nullptr;         // intervals ending below the centre
  CIntervalTree* right = nullptr;        // intervals starting above the centre
  U64 centre = 0;

  CIntervalTree() = default;
  // Builds over v, which is left sorted by start, splitting depth levels deep
  // at most.
  CIntervalTree(std::vector<FUNC_INTERVAL>& v, int depth);
  CIntervalTree(const CIntervalTree& other);
  CIntervalTree& operator=(const CIntervalTree& other) { Assign(other); return *this; }
  ~CIntervalTree();

  void Assign(const CIntervalTree& source);
  // Swaps contents with source, which gets this tree's.
  void Take(CIntervalTree& source);
  void CollectOverlaps(U64 low, U64 high, std::vector<FUNC_INTERVAL>& out) const;
  bool IsLeaf() const { return !left && !right; }
  int Depth() const;

 private:
  void _Build(std::vector<FUNC_INTERVAL>& v, int depth, bool owned);
};
