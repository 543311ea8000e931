// expression.cpp: CExpression (parsing once, result trees shared by copies,
// evaluation), the operand resolvers and the scope ordering.
#include "expr/expression.h"

#include <QHash>
#include <QMutexLocker>
#include <QVarLengthArray>
#include <cstring>

#include "elf/dwarf/dwarf_const.h"
#include "expr/datamgr.h"
#include "expr/expr_services.h"
#include "expr/exprvalue.h"
#include "foundation/app/appvars.h"
#include "foundation/files/vxfile.h"
#include "foundation/text/numparse.h"
#include "foundation/text/valuetext.h"
#include "proginfo/funcdef.h"
#include "proginfo/proginfo.h"

namespace {

U64 _serialCounter = 0;

// Kept to the end of the process: expressions held by other statics are
// released at exit, after a static of this file would already be gone.
QHash<const EXPR_NODE*, int>& _ShareCounts() {
  static auto* counts = new QHash<const EXPR_NODE*, int>();
  return *counts;
}

CSymbol& _EmptyResult() {
  static CSymbol* empty = new CSymbol();
  return *empty;
}

QStringList& _MacroStack() {
  static QStringList stack;
  return stack;
}

// System variables by name; the name itself is the key.
QHash<QString, int>& _SysVarIndexes() {
  static QHash<QString, int> cache;
  return cache;
}

const U32 _scopeTags[6] = {DW_TAG_lexical_block, DW_TAG_subprogram, DW_TAG_class_type,
                           DW_TAG_structure_type, DW_TAG_namespace,  DW_TAG_compile_unit};

// Down left operands without recursing (a flat chain of operators is as
// deep as it is long); right operands nest as far as the parser allows.
EXPR_NODE* _CopyParseTree(const EXPR_PARSE_NODE* p) {
  EXPR_NODE* root = nullptr;
  EXPR_NODE** slot = &root;
  for (; p; p = p->left) {
    EXPR_NODE* n = new EXPR_NODE();
    n->text = p->text;
    n->right = _CopyParseTree(p->right);
    *slot = n;
    slot = &n->left;
  }
  return root;
}

}  // namespace

EXPR_NODE::~EXPR_NODE() {
  EXPR_DeleteTree(left);
  EXPR_DeleteTree(right);
}

/* ---- the object ---------------------------------------------------------------------- */

CExpression::CExpression() {
  serialNo = _serialCounter++;
  cppNames = ProgramSrcLanguage == 2 ? 1 : 0;
}

CExpression::CExpression(const QString& t) : CExpression() { resultCode = Parse(t); }

CExpression::CExpression(const CExpression& o)
    : readRanges(o.readRanges),
      dataImage(o.dataImage),
      resultTree(o.resultTree),
      infixTokens(o.infixTokens),
      postfixTokens(o.postfixTokens),
      errorText(o.errorText),
      text(o.text),
      context(o.context),
      serialNo(o.serialNo),
      resultCode(o.resultCode),
      cppNames(o.cppNames),
      hasRegisterVariables(o.hasRegisterVariables),
      staticLocation(o.staticLocation) {
  if (resultTree) _ShareCounts()[resultTree]++;
}

CExpression& CExpression::operator=(const CExpression& o) {
  if (this == &o) return *this;
  if (o.resultTree) _ShareCounts()[o.resultTree]++;
  _ReleaseTree();
  readRanges = o.readRanges;
  dataImage = o.dataImage;
  resultTree = o.resultTree;
  infixTokens = o.infixTokens;
  postfixTokens = o.postfixTokens;
  errorText = o.errorText;
  text = o.text;
  context = o.context;
  serialNo = o.serialNo;
  resultCode = o.resultCode;
  cppNames = o.cppNames;
  hasRegisterVariables = o.hasRegisterVariables;
  staticLocation = o.staticLocation;
  return *this;
}

CExpression::~CExpression() { _ReleaseTree(); }

void CExpression::_ReleaseTree() {
  if (!resultTree) return;
  auto it = _ShareCounts().find(resultTree);
  if (it != _ShareCounts().end() && it.value() > 0) {
    if (--it.value() == 0) _ShareCounts().erase(it);
  } else {
    if (it != _ShareCounts().end()) _ShareCounts().erase(it);
    EXPR_DeleteTree(resultTree);
  }
  resultTree = nullptr;
}

int CExpression::Parse(const QString& t) {
  text = t;
  infixTokens.clear();
  postfixTokens.clear();
  if (t.isEmpty()) return 0;
  QString err;
  const int rc = EXPR_ParseText(t, infixTokens, postfixTokens, err);
  if (rc != 0) errorText = err;
  return rc;
}

CSymbol& CExpression::GetResult() {
  if (resultTree) return resultTree->value;
  _EmptyResult() = CSymbol();
  return _EmptyResult();
}

void CExpression::SetError(I32 code) {
  resultCode = code;
  if (errorText.isEmpty()) errorText = EXPR_ErrorText(code);
}

int CExpression::Evaluate(const CSrcLoc& ctx) {
  context = ctx;
  // Each evaluation answers for itself: an earlier one's failure does not
  // outlive it. A parse failure stays, with its text, for the steps below.
  if (!postfixTokens.isEmpty()) {
    resultCode = 0;
    errorText.clear();
  }
  if (!resultTree) {
    EXPR_PARSE_NODE* root = nullptr;
    if (postfixTokens.isEmpty() || EXPR_BuildTree(postfixTokens, &root) != 0) {
      delete root;
      SetError(EXPR_ERR_SYNTAX);
      return EXPR_ERR_SYNTAX;
    }
    resultTree = _CopyParseTree(root);
    delete root;
  }
  readRanges.clear();
  int rc = EvaluateNode(resultTree);
  if (rc != 0) {
    SetError(rc);
    return rc;
  }
  CSymbol& r = resultTree->value;
  if (!r.IsValid()) {
    SetError(EXPR_ERR_EVALUATION);
    return EXPR_ERR_EVALUATION;
  }
  ELF_SYM_LOC l = r.location;
  if (l.count == 0 && EXPR_IsLocalHandle(r.handle)) {
    l = r.GetDataLocation();
    r.location = l;
  }
  if (r.handle && ELF_IsFunction(r.handle)) {
    const U64 a = r.GetAddress();
    r.SetValue(QByteArray((const char*)&a, 8));
  } else {
    const ELF_SYM_LOC dl = r.GetDataLocation();
    if (dl.count == 0 && !r.constValue.isEmpty()) {
      // A constant without a location (an enumerator whose value the
      // debug information gives as signed data): its bytes are the value.
      errorText.clear();
      return (int)r.constValue.size();
    }
    if (dl.count == 0) {
      SetError(EXPR_ERR_UNKNOWN_OPERAND);
      return EXPR_ERR_UNKNOWN_OPERAND;
    }
    const U64 size = r.size;
    // Structures and classes have no scalar value to read, whatever their size.
    if (((size >= 1 && size <= 8) || r.IsWideBitField()) && r.typeTag != DW_TAG_structure_type &&
        r.typeTag != DW_TAG_class_type) {
      U64 addr = (ELFAPI_IsMemoryLocation(dl) && ELFAPI_IsFrameIndependentLocation(dl)) ? dl.pieces[0].address
                                                                                       : r.GetAddress();
      if (addr != (U64)-1) readRanges.append(ADDR_RANGE{addr, addr + size < addr ? 0 : size});
      const QByteArray bytes = r.ReadValueFromBlocks(addr, size, dataImage);
      if (bytes.isEmpty()) {
        SetError(EXPR_ERR_READOUT);
        return EXPR_ERR_READOUT;
      }
      r.SetValue(bytes);
    }
  }
  errorText.clear();
  return !r.value.isEmpty() ? (int)r.value.size() : (int)r.constValue.size();
}

int CExpression::EvaluateNode(EXPR_NODE* node, int depth) {
  // The tree builder bounds the nesting; this guard only keeps a damaged
  // tree from recursing without end.
  if (!node || depth > 2 * EXPR_MAX_NESTING) return EXPR_ERR_SYNTAX;
  // The left operands, innermost first, without recursing: a flat chain of
  // operators is as deep as it is long. Each node's left operand is done
  // before its right one, and both before the node.
  QVarLengthArray<EXPR_NODE*, 16> spine;
  for (EXPR_NODE* n = node; n; n = n->left) spine.append(n);
  for (int i = int(spine.size()) - 1; i >= 0; --i) {
    EXPR_NODE* n = spine[i];
    if (n->right) {
      const bool member = n->text == QLatin1String(".") || n->text == QLatin1String("->");
      const int rc = (member && !n->right->left && !n->right->right) ? _EvaluateOperand(n->right, true)
                                                                    : EvaluateNode(n->right, depth + 1);
      if (rc != 0) return rc;
    }
    const int rc = (n->left || n->right) ? EvaluateOperator(n) : EvaluateOperand(n);
    if (rc != 0) return rc;
  }
  return 0;
}

int CExpression::EvaluateOperand(EXPR_NODE* node) {
  return _EvaluateOperand(node, false);
}

int CExpression::_EvaluateOperand(EXPR_NODE* node, bool memberName) {
  if (node->text.isEmpty()) return EXPR_ERR_EVALUATION;
  // The name after "." or "->" is only a name: the operator reads nothing
  // else of it, so no resolver needs to look for it.
  if (memberName) {
    node->value = CSymbol(node->text, CTypeDesc(), DATAMGR_ZeroLocation());
    return 0;
  }
  // What a number, global or type name resolves to changes only with the
  // program, the core, the context and the scope of the frame in view (a
  // local of the same name comes first).
  const EXPR_SERVICES& s = EXPR_Services();
  const U64 frames = s.frameCount ? (U64)(U32)s.frameCount() : 0;
  U64 facts[5] = {ELFAPI_GetLoadStamp(), ((U64)context.fileNo << 32) | context.line,
                  ((U64)cppNames << 56) | (frames << 8) | EXPR_GetAddrWidth(), (U64)-1, (U64)-1};
  if (!context.IsValid()) {
    EXPR_FRAME f;
    const int sel = s.selectedFrame ? s.selectedFrame() : -1;
    if (s.getFrame && s.getFrame(sel >= 0 ? sel : 0, &f) && f.pcValid) facts[3] = f.pc;
    U64 pc = 0;
    if (s.execStatePc && s.execStatePc(&pc)) facts[4] = pc;
  }
  if (node->resolved && memcmp(node->resolvedFacts, facts, sizeof facts) == 0) {
    node->value = *node->resolved;
    return 0;
  }
  node->resolved.reset();
  EXPR_NODE scratch;
  scratch.text = node->text;
  for (EXPR_RESOLVER r : EXPR_OperandResolvers) {
    if (r(&scratch, cppNames, context) != 0) continue;
    if (r == EXPR_ResolveNumber || r == EXPR_ResolveGlobal || r == EXPR_ResolveTypeName) {
      node->resolved = std::make_unique<CSymbol>(scratch.value);
      memcpy(node->resolvedFacts, facts, sizeof facts);
    }
    node->value = std::move(scratch.value);
    const CSymbol* root = node->value.GetRoot();
    if (root && (root->name == QLatin1String("this") || EXPR_IsLocalHandle(root->handle)) &&
        !(node->value.handle && ELF_IsFunction(node->value.handle)) &&
        ELFAPI_IsRegisterLocation(node->value.location))
      hasRegisterVariables = 1;
    return 0;
  }
  node->value = CSymbol(node->text, CTypeDesc(), DATAMGR_ZeroLocation());
  return 0;
}

int CExpression::EvaluateOperator(EXPR_NODE* node) {
  EXPR_TOKEN rec = EXPR_TOKEN::FromText(node->text);
  rec.operand = dataImage;
  // The operands' values move into the operator: only the root's value is
  // the expression's result.
  CSymbol left, right, out;
  if (node->left) left = std::move(node->left->value);
  if (node->right) right = std::move(node->right->value);
  const int code = rec.Apply(left, right, out);
  if (rec.staticLocation == 0) staticLocation = 0;
  for (const ADDR_RANGE* r : rec.readRanges) readRanges.append(*r);
  if (code == 0) {
    node->value = std::move(out);
    return 0;
  }
  // An operand without a value leaves the result its type (Apply gives it
  // one where the operands' types tell it); every other failure no result.
  node->value = code == -3 && out.type.baseType != 0 ? std::move(out) : CSymbol();
  errorText = rec.GetErrorText(code, left, right);
  switch (code) {
    case -2: case -3: case -4: return EXPR_ERR_EVALUATION;
    case -5: return EXPR_ERR_READOUT;
    default: return EXPR_ERR_UNSPECIFIED;
  }
}

/* ---- operand resolvers ---------------------------------------------------------------- */

const EXPR_RESOLVER EXPR_OperandResolvers[7] = {EXPR_ResolveNumber,  EXPR_ResolveLocal, EXPR_ResolveGlobal,
                                                 EXPR_ResolveTypeName, EXPR_ResolveMacro, EXPR_ResolveSysVar,
                                                 EXPR_ResolveScriptConst};

int EXPR_ResolveNumber(EXPR_NODE* node, U8, const CSrcLoc&) {
  const QString& tok = node->text;
  if (tok.isEmpty()) return -1;
  const QChar c0 = tok[0];
  if (!(c0.isDigit() || c0 == QLatin1Char('.') || c0 == QLatin1Char(','))) return -1;
  QString t = tok;
  STR_NormalizeNumberText(t, 1, true);
  U32 code;
  if (STR_IsInteger(t, false) && !t.isEmpty() && STR_IsNumber(t, false))
    code = TB_ULLONG;  // the literal's own type follows from its value
  else if (STR_IsDouble(t))
    code = TB_DOUBLE;  // a real literal is a double, as in C
  else
    return -3;
  U64 v = 0;
  if (code == TB_DOUBLE) {
    bool ok = false;
    const double d = STR_ParseDouble(t, 0, &ok);
    if (!ok) return -3;
    memcpy(&v, &d, 8);
  } else {
    bool ok = false;
    const QString digits = t;
    const qulonglong u = digits.toULongLong(&ok, 0);
    if (ok) {
      v = u;
    } else {
      const I64 s = STR_ParseInteger(digits, 0, &ok);
      if (!ok) return -3;
      v = (U64)s;
    }
  }
  // An integer literal is typed as C types it: int, unsigned int, long and
  // on by its value, radix and suffix.
  if (code != TB_DOUBLE) code = EXPR_IntLiteralCode(tok, v, 0);
  const CTypeDesc type(0, code);
  node->value = CSymbol(tok, type, DATAMGR_ConstLocation(v));
  node->value.SetDataLocation(DATAMGR_ConstLocation(v));
  node->value.SetValue(QByteArray((const char*)&v, 8));
  return 0;
}

int EXPR_ResolveLocal(EXPR_NODE* node, U8 cppNames, const CSrcLoc& context) {
  ELF_SYM_HANDLES c = EXPR_OrderCandidates(ELF_FindSymbolsByName(node->text, false, true, false, false, true), context);
  ELF_SYM_HANDLE h = c.isEmpty() ? 0 : c.first();
  if (h) {
    U64 pc = (U64)-1;
    const EXPR_SERVICES& s = EXPR_Services();
    U64 v = 0;
    if (s.execStatePc && s.execStatePc(&v)) pc = v;
    node->value = CSymbol(h, pc, 0, nullptr);
  } else if (cppNames) {
    CExpression e(QStringLiteral("this->") + node->text);
    e.cppNames = 0;
    e.Evaluate(CSrcLoc());
    if (!e.GetResult().IsValid() || !e.GetResult().handle) return -1;
    node->value = e.GetResult();
  } else {
    return -1;
  }
  if (node->value.GetDataLocation().count > 0) return 0;
  ELF_SYM_HANDLES g = EXPR_OrderCandidates(ELF_FindSymbolsByName(node->text, true, false, false, true, true), context);
  return (!g.isEmpty() && g.first()) ? -1 : 0;
}

int EXPR_ResolveGlobal(EXPR_NODE* node, U8, const CSrcLoc& context) {
  ELF_SYM_HANDLES c = EXPR_OrderCandidates(ELF_FindSymbolsByName(node->text, true, false, false, true, true), context);
  if (c.isEmpty() || !c.first()) return -1;
  // A function named by another unit's declaration is its definition.
  node->value = CSymbol(ELF_GetFuncDefinition(c.first()), (U64)-1, 0, nullptr);
  return 0;
}

int EXPR_ResolveTypeName(EXPR_NODE* node, U8, const CSrcLoc& context) {
  const CTypeDesc t(0, node->text, 0);
  if (!t.declarators.isEmpty() || t.baseType != 0) {
    if (t.name.isEmpty()) return -1;
    node->value = CSymbol(t.name, t, DATAMGR_ZeroLocation());
    return 0;
  }
  if (t.bareName.isEmpty()) return -1;
  ELF_SYM_HANDLES c = EXPR_OrderCandidates(ELF_FindSymbolsByName(t.bareName, false, false, true, false, true), context);
  if (c.isEmpty() || !c.first()) return -1;
  node->value = CSymbol(c.first(), (U64)-1, 0, nullptr);
  return 0;
}

int EXPR_ResolveMacro(EXPR_NODE* node, U8, const CSrcLoc& context) {
  const QString r = ELF_GetMacroValue(node->text, context);
  if (r.isEmpty()) return -1;
  CExpression e(r);
  QStringList& stack = _MacroStack();
  if (!stack.contains(node->text)) {
    // At most as deep as the parser's nesting limit.
    if (stack.size() >= 64) return -1;
    stack.append(node->text);
    const int rc = e.Evaluate(CSrcLoc());
    stack.removeLast();
    if (rc < 0) return -1;
  }
  node->value = e.GetResult();
  node->value.SetName(node->text);
  return 0;
}

int EXPR_ResolveSysVar(EXPR_NODE* node, U8, const CSrcLoc&) {
  QHash<QString, int>& cache = _SysVarIndexes();
  auto it = cache.find(node->text);
  int index;
  if (it == cache.end()) {
    index = APPVAR_FindByName(node->text.toLatin1().constData());
    cache.insert(node->text, index);
  } else {
    index = it.value();
  }
  if (index < 0 || index >= APPVAR_COUNT) return -1;
  U64 v = (U64)APPVAR_Get(index);
  if (APPVAR_Rows[index].width != 8) v &= 0xFFFFFFFFull;
  node->value = CSymbol(node->text, CTypeDesc(0, (U32)TB_ULLONG), DATAMGR_ConstLocation(v));
  node->value.SetValue(QByteArray((const char*)&v, 8));
  return 0;
}

// Script constants are asked each time: a constant defined later is found then.
int EXPR_ResolveScriptConst(EXPR_NODE* node, U8, const CSrcLoc&) {
  const EXPR_SERVICES& s = EXPR_Services();
  U64 v = 0;
  if (!s.scriptConst || !s.scriptConst(node->text, &v)) return -1;
  node->value = CSymbol(node->text, CTypeDesc(0, (U32)TB_ULLONG), DATAMGR_ConstLocation(v));
  node->value.SetValue(QByteArray((const char*)&v, 8));
  return 0;
}

void EXPR_ClearNameCaches() { _SysVarIndexes().clear(); }

/* ---- scopes --------------------------------------------------------------------------- */

QString EXPR_GetScopeName(ELF_SYM_HANDLE h) {
  if (ELF_GetSymTag(h) == DW_TAG_compile_unit) return VxFile::GetFileName(ELF_GetSymName(h));
  return ELF_GetSymQualifiedName(h, true);
}

ELF_SYM_HANDLE EXPR_GetScopeAtSrcLoc(const CSrcLoc& loc) {
  QMutexLocker lock(&ProgramInfoMutex);
  ELF_SYM_HANDLES l = ELF_FilterSymbolsByTag(ELF_GetSymsAtSrcLoc(loc), 6, _scopeTags);
  if (l.isEmpty()) return 0;
  ELF_OrderSymbolList(l);
  return l.first();
}

static int _CountScopes(const QString& s) { return s.count(QStringLiteral("::")); }

ELF_SYM_HANDLES EXPR_OrderByScope(const ELF_SYM_HANDLES& list, ELF_SYM_HANDLE scope) {
  if (list.size() < 2) return list;
  const QString s = scope ? EXPR_GetScopeName(scope) : QString();
  QList<QPair<U32, ELF_SYM_HANDLE>> keyed;
  for (ELF_SYM_HANDLE c : list) {
    U32 key = 0xFFFFFFFFu;
    if (scope) {
      QString p;
      {
        QMutexLocker lock(&ProgramInfoMutex);
        p = ELF_GetSymScopePrefix(c);
      }
      if (!p.isEmpty() && s.startsWith(p) && _CountScopes(s) >= _CountScopes(p))
        key = (U32)(_CountScopes(s) - _CountScopes(p));
    }
    keyed.append(qMakePair(key, c));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const QPair<U32, ELF_SYM_HANDLE>& a, const QPair<U32, ELF_SYM_HANDLE>& b) { return a.first < b.first; });
  ELF_SYM_HANDLES out;
  for (const auto& k : keyed) out.append(k.second);
  return out;
}

ELF_SYM_HANDLES EXPR_OrderCandidates(const ELF_SYM_HANDLES& list, const CSrcLoc& context) {
  if (list.size() < 2) return list;
  ELF_SYM_HANDLE scope = 0;
  if (context.IsValid()) {
    scope = EXPR_GetScopeAtSrcLoc(context);
  } else {
    const EXPR_SERVICES& s = EXPR_Services();
    EXPR_FRAME f;
    const int sel = s.selectedFrame ? s.selectedFrame() : -1;
    if (s.getFrame && s.getFrame(sel >= 0 ? sel : 0, &f) && f.pcValid) {
      ELF_SYM_HANDLES l = ELF_FilterSymbolsByTag(ELF_FindSymbolsByAddr(f.pc, true, true, false), 6, _scopeTags);
      if (!l.isEmpty()) {
        QMutexLocker lock(&ProgramInfoMutex);
        ELF_OrderSymbolList(l);
        scope = l.first();
      }
    }
  }
  return EXPR_OrderByScope(list, scope);
}

ELF_SYM_HANDLE EXPR_GetSymbolScopeHandle(const CSymbol& sym) {
  if (sym.userFlags.toUInt() == 1) return sym.handle;
  const ELF_SYM_HANDLES c = ELF_FindSymbolsByName(sym.GetName(), true, false, true, false, true);
  if (c.isEmpty()) return sym.handle;
  if (c.size() == 1) return c.first();
  const ELF_SYM_HANDLES kept = ELF_FilterSymbolsByTag(c, 6, _scopeTags);
  if (kept.isEmpty()) return sym.handle;
  ELF_SYM_HANDLE choice = kept.last();
  const U32 tag = ELFAPI_GetSymTag(choice);
  int depth = ELF_GetSymScopes(choice).size();
  for (int i = kept.size() - 2; i >= 0; i--) {
    const int d = ELF_GetSymScopes(kept[i]).size();
    if (ELF_GetSymTag(kept[i]) == tag && d < depth) {
      choice = kept[i];
      depth = d;
    }
  }
  return choice;
}

ELF_SYM_HANDLE EXPR_ExpressionSymbol(const QString& text) {
  CExpression e(text);
  if (e.resultCode != 0) return 0;
  if (e.Evaluate(CSrcLoc()) < 0 && e.GetResult().handle == 0) return 0;
  return e.GetResult().handle;
}
