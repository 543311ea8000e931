/* execpath.h - execution path trees: a function's instructions from its
 * first one, breadth-first over the control-flow successors that the
 * instruction analysis reports, each address reached once; and the register
 * state (unwinding rules) tracked along them.
 *
 * Thread rule: GUI thread only (the unwinder runs there).
 */
#ifndef CORE_EXECPATH_H
#define CORE_EXECPATH_H

#include <QList>
#include <QString>
#include <vector>

#include "core/core_plugin_api.h"
#include "foundation/types.h"

/* Rule kinds of a computed register state (first piece of a CORE_LOC). */
enum {
  CORE_LOC_NONE = 0,
  CORE_LOC_REG = 4,
  CORE_LOC_REG_OFFSET = 5,
  CORE_LOC_SP_INDIRECT = 10,
};

class CExecPathNode {
 public:
  CExecPathNode(U8 isAnalysed, U64 addr, const INST_INFO& info);
  U8 IsAnalysed;
  U64 InstAddr;
  INST_INFO InstInfo;
  QList<CExecPathNode*> Parents;
  QList<CExecPathNode*> Children;
};

class CExecPathTree {
 public:
  explicit CExecPathTree(U64 addr) : Addr(addr) {}
  ~CExecPathTree();
  CExecPathTree(const CExecPathTree&) = delete;
  CExecPathTree& operator=(const CExecPathTree&) = delete;

  /* Builds the tree of the function containing Addr and logs it. */
  void Build();
  /* Successor addresses of a node, and the not-executed fall-through
     address (-1 for none). */
  static QList<U64> GetSuccessors(const CExecPathNode& node, U64* fallThrough);
  static QString ClassOf(const CExecPathNode& node);
  void LogNode(const QString& prefix, const QString& indent, const CExecPathNode* node, bool last) const;
  /* Frees every node (the detached ones too, the tree owns them). */
  void DeleteNodes();

  U64 Addr;
  CExecPathNode* Root = nullptr;
  /* Lines written by the last Build (also to the log file). */
  QStringList LogLines;

 private:
  CExecPathNode* _NewNode(U64 addr);
  std::vector<CExecPathNode*> m_all;
};

/* ---- register state ---------------------------------------------------- */

UNWIND_INFO* REGSTATE_New(U32 capacity);
void REGSTATE_Free(UNWIND_INFO* state);
void REGSTATE_Copy(UNWIND_INFO* to, const UNWIND_INFO* from);
void REGSTATE_Apply(const INST_INFO* info, const UNWIND_INFO* in, UNWIND_INFO* out);
void REGSTATE_Push(UNWIND_INFO* state, U32 reg);
void REGSTATE_Pop(UNWIND_INFO* state, U32 reg);
void REGSTATE_Compute(const CExecPathNode* node, UNWIND_INFO* out);
void REGSTATE_ComputeTree(const CExecPathNode* node, U32 capacity);
bool REGSTATE_Contains(U64 addr);
UNWIND_INFO* REGSTATE_Get(U64 addr);
void REGSTATE_Insert(U64 addr, UNWIND_INFO* state);
void REGSTATE_Clear();
bool REGSTATE_ReadsReg(const INST_INFO* info, U32 reg);
bool REGSTATE_ReadsOnly(const INST_INFO* info, U32 reg);
bool REGSTATE_WritesOnly(const INST_INFO* info, U32 reg);
bool REGSTATE_WritesNone(const INST_INFO* info);

#endif
