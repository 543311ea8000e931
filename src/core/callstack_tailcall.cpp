/* callstack_tailcall.cpp - the tail calls between a frame and its caller:
   the chain of functions that left by tail calls on the way from the
   function a call site reached to the frame's own. */
#include "core/callstack.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/callstack_parts.h"
#include "proginfo/proginfo.h"

using namespace callstack_parts;

namespace callstack_parts {

// The tail calls between frame f and its caller c, which returns to f's
// return address: where the call there reached another function than f's,
// those the functions it reached made to lead on to f's.
QList<U64> _TailCallsBetween(const CCallFrame& f, const CCallFrame& c) {
  if (f.PCState != CF_VALID || f.RetAddrState != CF_VALID || c.PCState != CF_VALID) return {};
  ELF_CALL_SITE site;
  if (!ELF_GetCallSite(_AlignDown(f.RetAddr), c.PC, -1, &site) || site.originAddr == kNone) return {};
  const CAddrRange own = ELF_GetSymAddrRange(ELF_GetFuncAtAddr(f.PC, true));
  if (own.start == kNone || _AlignDown(site.originAddr) == _AlignDown(own.start)) return {};
  const std::vector<U64> chain = CALLSTACK_FindTailCallChain(
      _AlignDown(site.originAddr), _AlignDown(own.start), [](U64 start, std::vector<CALLSTACK_TAIL_CALL>* out) {
        QList<ELF_TAIL_CALL> calls;
        if (!ELF_GetTailCalls(start, &calls)) return false;
        for (const ELF_TAIL_CALL& t : calls)
          out->push_back({t.returnPc, t.originAddr == kNone ? kNone : _AlignDown(t.originAddr)});
        return true;
      });
  return QList<U64>(chain.begin(), chain.end());
}

}  // namespace callstack_parts

namespace {

// Where paths of tail calls differ: every path is followed, as a stack of
// the calls taken, and what they all share at their start and end is kept,
// as gdb keeps it: a count falls only where a later path differs within it,
// so where a later path is the end of the first (a loop run once less) the
// first stays whole. The tail calls of a function are followed last first,
// in gdb's order, which decides which path is first.
struct TailChainSearch {
  U64 callee;
  const CALLSTACK_TAIL_CALLS& tailCalls;
  std::vector<U64> path;               // return addresses of the calls taken
  std::unordered_set<U64> onPath;
  std::vector<U64> first;              // the first path that reached callee
  size_t callers = 0, callees = 0;     // its calls every path shares at the start, at the end
  bool found = false;
  U32 budget = 100000;                 // calls the search may still take

  // Adds a path that reached callee; false once the paths share nothing.
  bool Reached() {
    if (!found) {
      found = true;
      first = path;
      callers = callees = path.size();
      return true;
    }
    const size_t n = path.size(), m = first.size();
    for (size_t i = 0; i < std::min(callers, n); i++)
      if (first[i] != path[i]) {
        callers = i;
        break;
      }
    for (size_t i = 0; i < std::min(callees, n); i++)
      if (first[m - 1 - i] != path[n - 1 - i]) {
        callees = i;
        break;
      }
    return callers || callees;
  }
  // Follows a call of the function at target; false ends the search with
  // no chain.
  bool Follow(U64 target) {
    if (target == kNone || budget == 0 || path.size() > 1000) return false;
    budget--;
    if (target == callee) return Reached();
    std::vector<CALLSTACK_TAIL_CALL> calls;
    if (!tailCalls(target, &calls)) return false;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      const CALLSTACK_TAIL_CALL& t = *it;
      if (!onPath.insert(t.returnPc).second) continue;
      path.push_back(t.returnPc);
      if (!Follow(t.target)) return false;
      path.pop_back();
      onPath.erase(t.returnPc);
    }
    return true;
  }
};

}  // namespace

std::vector<U64> CALLSTACK_FindTailCallChain(U64 target, U64 callee, const CALLSTACK_TAIL_CALLS& tailCalls) {
  if (target == callee || !tailCalls) return {};
  TailChainSearch search{callee, tailCalls, {}, {}, {}, 0, 0, false};
  if (!search.Follow(target) || !search.found) return {};
  // From the callee outwards: the shared end, then the shared start.
  const std::vector<U64>& p = search.first;
  const size_t n = p.size(), callees = search.callees, callers = std::min(search.callers, n - callees);
  std::vector<U64> out;
  for (size_t i = 0; i < callees; i++) out.push_back(p[n - 1 - i]);
  for (size_t i = callers; i-- > 0;) out.push_back(p[i]);
  return out;
}
