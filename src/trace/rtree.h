// rtree.h: address range tree: an AVL interval tree of ranges keyed by start,
// each node keeping the largest end below it, ranges of one start sharing a
// node. Ends are exclusive. Caller's thread; no state of its own.
#pragma once

#include "foundation/types.h"

struct RTREE_RANGE {
  U64 start;   // first address
  U64 end;     // end address, exclusive
  U64 value;   // caller's value
};

// A growable array of ranges (capacity 4, then doubling).
struct RTREE_LIST {
  U64 count;
  U64 capacity;
  RTREE_RANGE* items;
};

struct RTREE_NODE {
  I32 balance;            // right height minus left height, -1 .. 1
  U64 maxEnd;             // largest end of this node and both subtrees
  RTREE_RANGE range;      // the range with the largest end of this start
  RTREE_LIST* others;     // further ranges of this start, descending ends; null until needed
  RTREE_NODE* left;       // smaller starts
  RTREE_NODE* right;      // larger starts
};

// Inserts a copy of range; returns the new subtree root. *grew tells the
// caller the subtree's height grew, *added that the range was new.
RTREE_NODE* RTREE_Insert(RTREE_NODE* node, const RTREE_RANGE* range, bool* grew, bool* added);
// Appends to out every range with end > low and start <= high, by start.
int RTREE_Query(const RTREE_NODE* node, U64 low, U64 high, RTREE_LIST* out);
int RTREE_Free(RTREE_NODE* node);
int RTREE_ListInsert(RTREE_LIST* list, const RTREE_RANGE* range, U64 index);
// Frees a list's elements (not the list record itself).
void RTREE_ListFree(RTREE_LIST* list);
int RTREE_UpdateMax(RTREE_NODE* node);
RTREE_NODE* RTREE_RotateRight(RTREE_NODE* node);
RTREE_NODE* RTREE_RotateLeft(RTREE_NODE* node);
