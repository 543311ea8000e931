/* callgraph.h - call graph analysis: feeds the program-wide call graph of
 * the ELF reader with what only the instruction analysis knows (where
 * instructions start, which call and where to, how far each function moves
 * the stack pointer), builds it, and turns it into the lazily built tree of
 * CCallGraphNode records that the call graph window shows; the path of
 * maximum stack use and the path to a function.
 *
 * The window and its model call these one to one; the model's reset is
 * reported through the hooks below. Thread rule: GUI thread only.
 */
#ifndef CORE_CALLGRAPH_H
#define CORE_CALLGRAPH_H

#include <QList>
#include <QString>

#include "elf/parser/elf_query.h"
#include "foundation/types.h"
#include "proginfo/srcloc.h"

class CCallGraphNode {
 public:
  CCallGraphNode() = default;
  ~CCallGraphNode();
  CCallGraphNode(const CCallGraphNode&) = delete;
  CCallGraphNode& operator=(const CCallGraphNode&) = delete;

  /* A node of the record index (unknown-callee values when invalid). */
  static CCallGraphNode* Make(I32 recordIndex);
  void BuildChildren();
  void BuildGrandchildren();
  void MakeRecursionNode();
  void AttachChildren();
  /* The record index of Info's symbol, -1 when none. */
  I32 RecordIndex() const;
  static bool IsCodeMissing(const CCallGraphNode* node);

  I32 Row = 0;
  I32 Level = 0;
  bool GrandchildrenBuilt = false;
  ELF_SYM_HANDLE Func = 0;
  CSrcLoc FuncLoc;
  QList<CSrcLoc> CallSiteLocs;
  QList<U64> CallSiteAddrs;
  QString NameSuffix;
  ELF_CALL_NODE Info{};   /* copy of the record; its lists belong to the graph */
  QList<CCallGraphNode*> Children;
  CCallGraphNode* Parent = nullptr;
};

namespace CallGraph {

/* Builds the call graph and the tree; false when no program is open. */
bool Init();
/* Rebuilds the top level of the tree. */
void Rebuild();
/* The top-level nodes (owned here). */
const QList<CCallGraphNode*>& TopLevel();
void FreeTree();
/* The group-callees switch (default on). */
void SetGroupCallees(bool on);
bool GroupCallees();

QList<I32> GetMaxStackPath(const CCallGraphNode* node);
QList<I32> FindPathToFunction(const QString& text);
/* FindPathToFunction for an address (the expression already evaluated). */
QList<I32> FindPathToAddr(U64 addr);
void BuildPathNodes(CCallGraphNode* node, const QList<I32>& path, int k);
I32 GetFuncTotalStack(I32 recordIndex);

/* The analysis callbacks handed to the reader. */
I32 GetCallTarget(U64 addr, U64* target);
bool IsCallInst(U64 addr);
void LogAnalysisWarning(const char* text, I32 flags);

/* The model's reset around Rebuild (the window installs them); null: none.
   Evaluation of a text to an address for FindPathToFunction; null: none. */
struct HOOKS {
  void (*beginReset)();
  void (*endReset)();
  void (*contentChanged)();
  bool (*evaluateAddress)(const QString& text, U64* addr);
};
void SetHooks(const HOOKS* hooks);

}  // namespace CallGraph

#endif
