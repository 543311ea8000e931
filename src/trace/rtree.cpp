// rtree.cpp: the address range tree.
#include "trace/rtree.h"

#include <cstdlib>
#include <cstring>

// Inserting descends by start, rebalances on the way back up and refreshes maxEnd in each node
// passed, which lets a query skip subtrees that end too early. Ranges with equal starts never add
// a node: they share one, with the largest end in the node and the rest in a list sorted by
// descending end. That order is what allows a query to stop at the first list entry that misses.
// The caller must keep the root that RTREE_Insert returns, since a rotation may change it.
static inline bool _Same(const RTREE_RANGE& a, const RTREE_RANGE& b) {
  return a.start == b.start && a.end == b.end && a.value == b.value;
}

// index may equal count, which appends. The list is left unchanged when it returns -1, because the
// old array is freed only after the new one is filled.
int RTREE_ListInsert(RTREE_LIST* list, const RTREE_RANGE* range, U64 index) {
  if (!list || !range || index > list->count) return -1;
  // One slot always stays spare: the first insert allocates 4, and the insert that would fill the
  // fourth slot grows the array to 8.
  if (list->count + 1 >= list->capacity || !list->items) {
    U64 cap = list->capacity ? list->capacity : 4;
    while (list->count + 1 >= cap) cap *= 2;
    RTREE_RANGE* items = static_cast<RTREE_RANGE*>(malloc(cap * sizeof(RTREE_RANGE)));
    if (!items) return -1;
    if (list->count) memcpy(items, list->items, list->count * sizeof(RTREE_RANGE));
    free(list->items);
    list->items = items;
    list->capacity = cap;
  }
  memmove(list->items + index + 1, list->items + index, (list->count - index) * sizeof(RTREE_RANGE));
  list->items[index] = *range;
  list->count++;
  return 0;
}

void RTREE_ListFree(RTREE_LIST* list) {
  if (!list) return;
  free(list->items);
  list->items = nullptr;
  list->count = list->capacity = 0;
}

// Looks only at the direct children, so their maxEnd must be right already; callers work from the
// bottom up.
int RTREE_UpdateMax(RTREE_NODE* n) {
  if (!n) return -1;
  U64 m = n->range.end;
  if (n->left && n->left->maxEnd > m) m = n->left->maxEnd;
  if (n->right && n->right->maxEnd > m) m = n->right->maxEnd;
  n->maxEnd = m;
  return 0;
}

RTREE_NODE* RTREE_RotateRight(RTREE_NODE* n) {
  RTREE_NODE* l = n->left;
  n->left = l->right;
  l->right = n;
  // n now lies below l, so its maximum has to be computed first.
  RTREE_UpdateMax(n);
  RTREE_UpdateMax(l);
  return l;
}

RTREE_NODE* RTREE_RotateLeft(RTREE_NODE* n) {
  RTREE_NODE* r = n->right;
  n->right = r->left;
  r->left = n;
  RTREE_UpdateMax(n);
  RTREE_UpdateMax(r);
  return r;
}

// A range of a start the node already holds: nothing when the very range is
// there (in the node or its list), else it joins the list or takes the node.
static void _AddSameStart(RTREE_NODE* n, const RTREE_RANGE& r, bool* added) {
  if (_Same(n->range, r)) return;
  if (n->others)
    for (U64 i = 0; i < n->others->count; i++)
      if (_Same(n->others->items[i], r)) return;
  if (!n->others) n->others = static_cast<RTREE_LIST*>(calloc(1, sizeof(RTREE_LIST)));
  if (!n->others) return;
  // The displaced range goes to index 0 because its end is at least as large as those in the list.
  // For example, {10, 30} arriving at a node with {10, 20} takes the node, and {10, 20} heads the
  // list.
  if (r.end > n->range.end) {
    if (RTREE_ListInsert(n->others, &n->range, 0) < 0) return;
    n->range = r;
  } else {
    U64 at = 0;
    while (at < n->others->count && n->others->items[at].end > r.end) at++;
    if (RTREE_ListInsert(n->others, &r, at) < 0) return;
  }
  RTREE_UpdateMax(n);
  *added = true;
}

RTREE_NODE* RTREE_Insert(RTREE_NODE* n, const RTREE_RANGE* range, bool* grew, bool* added) {
  bool g = false, a = false;
  if (!grew) grew = &g;
  if (!added) added = &a;
  *added = false;
  if (!range) return n;
  if (!n) {
    // A failed allocation returns null into a link that was null before, so the tree stays as it
    // was.
    RTREE_NODE* fresh = static_cast<RTREE_NODE*>(calloc(1, sizeof(RTREE_NODE)));
    if (!fresh) {
      *grew = false;
      return nullptr;
    }
    fresh->range = *range;
    fresh->maxEnd = range->end;
    *grew = true;
    *added = true;
    return fresh;
  }
  if (range->start == n->range.start) {
    *grew = false;
    _AddSameStart(n, *range, added);
    return n;
  }
  if (range->start < n->range.start) {
    n->left = RTREE_Insert(n->left, range, grew, added);
    if (*grew) {
      // The left side has grown. A node leaning right becomes level and its height stays the same,
      // so growth stops here; a level node now leans left and passes the growth up; a node already
      // leaning left must rotate.
      if (n->balance == 1) {
        n->balance = 0;
        *grew = false;
      } else if (n->balance == 0) {
        n->balance = -1;
      } else {
        RTREE_NODE* l = n->left;
        if (l->balance == -1) {
          n = RTREE_RotateRight(n);
          n->balance = 0;
          n->right->balance = 0;
        } else {
          // The inner grandchild becomes the subtree root and hands its left subtree to l and its
          // right one to the old n. Its old balance tells which of them ends up one level short.
          // Inserting 30, 10, 20 gives c = 0, with 20 on top and both sides level.
          int c = l->right->balance;
          n->left = RTREE_RotateLeft(l);
          n = RTREE_RotateRight(n);
          n->balance = 0;
          n->left->balance = c == 1 ? -1 : 0;
          n->right->balance = c == -1 ? 1 : 0;
        }
        *grew = false;
      }
    }
  } else {
    n->right = RTREE_Insert(n->right, range, grew, added);
    if (*grew) {
      if (n->balance == -1) {
        n->balance = 0;
        *grew = false;
      } else if (n->balance == 0) {
        n->balance = 1;
      } else {
        RTREE_NODE* r = n->right;
        if (r->balance == 1) {
          n = RTREE_RotateLeft(n);
          n->balance = 0;
          n->left->balance = 0;
        } else {
          // Mirror case: r's left child rises to the top, its left subtree goes to the old n and
          // its right one to r.
          int c = r->left->balance;
          n->right = RTREE_RotateRight(r);
          n = RTREE_RotateLeft(n);
          n->balance = 0;
          n->left->balance = c == 1 ? -1 : 0;
          n->right->balance = c == -1 ? 1 : 0;
        }
        *grew = false;
      }
    }
  }
  // Needed even without a rotation, since the new range may raise the maximum of each node above
  // it.
  RTREE_UpdateMax(n);
  return n;
}

static bool _Overlaps(const RTREE_RANGE& r, U64 low, U64 high) { return r.end > low && r.start <= high; }

int RTREE_Query(const RTREE_NODE* n, U64 low, U64 high, RTREE_LIST* out) {
  if (!n || !out) return 0;
  // A left subtree whose largest end is at or below low holds no match. Going left, node, right
  // yields the results by start.
  if (n->left && low < n->left->maxEnd) RTREE_Query(n->left, low, high, out);
  if (_Overlaps(n->range, low, high)) {
    RTREE_ListInsert(out, &n->range, out->count);
    if (n->others)
      for (U64 i = 0; i < n->others->count && _Overlaps(n->others->items[i], low, high); i++)
        RTREE_ListInsert(out, &n->others->items[i], out->count);
  }
  // Starts on the right are larger than this one, so once this start reaches high none of them can
  // be <= high.
  if (n->right && n->range.start < high) RTREE_Query(n->right, low, high, out);
  return 0;
}

// The children go first, since their links are read from the node. The -1 for a null node only
// ends the recursion and is ignored there.
int RTREE_Free(RTREE_NODE* n) {
  if (!n) return -1;
  RTREE_Free(n->left);
  RTREE_Free(n->right);
  if (n->others) {
    RTREE_ListFree(n->others);
    free(n->others);
  }
  free(n);
  return 0;
}
