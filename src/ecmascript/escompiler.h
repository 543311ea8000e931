// escompiler.h: the compiler from script text to code units: lexer, parser
// (syntax tree of ESNode), code generator and compile driver.
#pragma once

#include "ecmascript/es.h"
#include "ecmascript/escode.h"

#include <QMap>

// Token numbers; below 128 a token is the character with that code.
using ESToken = int;
constexpr ESToken T_EOF = 128; constexpr ESToken T_ANDEQ = 129; constexpr ESToken T_OREQ = 130;
constexpr ESToken T_XOREQ = 131; constexpr ESToken T_SHLEQ = 132; constexpr ESToken T_SHREQ = 133;
constexpr ESToken T_USHREQ = 134; constexpr ESToken T_ADDEQ = 135; constexpr ESToken T_SUBEQ = 136;
constexpr ESToken T_MULEQ = 137; constexpr ESToken T_DIVEQ = 138; constexpr ESToken T_MODEQ = 139;
constexpr ESToken T_OROR = 140; constexpr ESToken T_ANDAND = 141; constexpr ESToken T_SEQ = 142;
constexpr ESToken T_SNE = 143; constexpr ESToken T_EQ = 144; constexpr ESToken T_NE = 145;
constexpr ESToken T_LE = 146; constexpr ESToken T_GE = 147; constexpr ESToken T_SHL = 148;
constexpr ESToken T_SHR = 149; constexpr ESToken T_USHR = 150; constexpr ESToken T_INC = 151;
constexpr ESToken T_DEC = 152; constexpr ESToken T_NUMBER = 153; constexpr ESToken T_IDENT = 159;
constexpr ESToken T_STRING = 161; constexpr ESToken T_THIS = 162; constexpr ESToken T_TYPEOF = 163;
constexpr ESToken T_DELETE = 164; constexpr ESToken T_VOID = 165; constexpr ESToken T_WHILE = 166;
constexpr ESToken T_FOR = 167; constexpr ESToken T_BREAK = 168; constexpr ESToken T_CONTINUE = 169;
constexpr ESToken T_WITH = 170; constexpr ESToken T_RETURN = 171; constexpr ESToken T_FUNCTION = 172;
constexpr ESToken T_VAR = 173; constexpr ESToken T_IF = 174; constexpr ESToken T_ELSE = 175;
constexpr ESToken T_IN = 176; constexpr ESToken T_NEW = 177; constexpr ESToken T_CASE = 178;
constexpr ESToken T_DEFAULT = 179; constexpr ESToken T_SWITCH = 180; constexpr ESToken T_TRUE = 181;
constexpr ESToken T_FALSE = 182; constexpr ESToken T_NULL = 183; constexpr ESToken T_CATCH = 199;
constexpr ESToken T_CLASS = 200; constexpr ESToken T_CONST = 201; constexpr ESToken T_DEBUGGER = 202;
constexpr ESToken T_DO = 203; constexpr ESToken T_ENUM = 204; constexpr ESToken T_EXPORT = 205;
constexpr ESToken T_EXTENDS = 206; constexpr ESToken T_FINALLY = 207; constexpr ESToken T_IMPORT = 208;
constexpr ESToken T_SUPER = 209; constexpr ESToken T_THROW = 210; constexpr ESToken T_TRY = 211;

// Syntax-node kinds that no token stands for.
constexpr int N_POSTINC = 186; constexpr int N_POSTDEC = 187; constexpr int N_NEG = 188; constexpr int N_POS = 189;
constexpr int N_CALL = 190; constexpr int N_NEWCALL = 191; constexpr int N_FORIN = 192; constexpr int N_FORVAR = 193;
constexpr int N_FORVARIN = 194; constexpr int N_ARRAYINIT = 195; constexpr int N_OBJECTINIT = 196;
constexpr int N_ELISION = 197; constexpr int N_LABEL = 198; constexpr int N_LIST = 59; constexpr int N_COMMA = 44;
constexpr int N_ENTRY = 58; constexpr int N_MEMBER = 46; constexpr int N_INDEX = 91; constexpr int N_COND = 63;

QString ES_TokenName(ESToken token);

struct ESNode {
  I32 breakChain;          // jumps to the end of this statement
  I32 continueChain;       // jumps to this loop's continue point
  I32 kind;                // token number of the construct
  I64 constant;            // number nodes: constant index
  ESAtom* name;            // identifiers, strings, labels, entries, function names
  I32 functionIndex;       // function nodes: index in the context's functions
  ESNode* first;
  ESNode* second;
  ESNode* third;
  ESNode* fourth;
  ESNode* parentFunction;  // function nodes: the enclosing function node
  ESCode* code;            // function nodes: the unit
  I32 line;                // lexer line when the node was made
  I32 depth;               // nesting depth of the expression below this node
  bool pure;               // evaluating the node has no effect besides its value
};

void ES_FreeSyntaxTree(ESNode* node);

class ESCompiler {
public:
  explicit ESCompiler(ESContext* cx);
  ~ESCompiler();

  ESCode* CompileProgram(const QString& text);
  ESObject* CompileFunctionText(const QString& params, const QString& body);

  // Lexer.
  ESToken NextToken();
  ESToken ScanToken();
  ESToken Peek();
  void Expect(ESToken token);
  [[noreturn]] void SyntaxError(const QString& message);

  ESNode* currentFunction;                  // function being compiled, null at top level
  QMap<QString, int> keywords;              // keyword text -> token
  I32 charClass[256];                       // character class masks
  ESCode* currentCode;                      // unit receiving constants and code
  ESContext* context;                       // context compiled for
  std::vector<std::pair<ESNode*, ESCode*>> functionStack;  // saved enclosing functions
  std::vector<ESNode*> statementStack;      // statements being compiled, innermost last
  I32 functionDepth;                        // > 0 inside a function body
  I32 withDepth;                            // with statements around the current point
  I32 newlineBefore;                        // a line break preceded the last token
  I32 lookahead;                            // token read ahead, -1 when none
  I32 tokenValue;                           // constant index of the last number token
  ESAtom* tokenAtom;                        // name of the last identifier or string token
  I32 line;                                 // current line: the lexer's, past a token read ahead
  I32 tokenLine;                            // line of the last token taken, where a node made now belongs
  I32 lookaheadLine;                        // line of the token read ahead
  QString source;                           // the text
  I32 sourceLength;
  I32 position;
  I32 pass;                                 // 1 or 2

private:
  // Lexer helpers.
  void SetSource(const QString& text);
  int LexNumber(int start);
  int LexString(QChar quote);
  int LexEscape();
  int AddNumber(double d);
  bool IsIdentStart(QChar c) const { return c.unicode() < 256 && (charClass[c.unicode()] & 7); }
  bool IsIdentPart(QChar c) const { return c.unicode() < 256 && (charClass[c.unicode()] & 15); }

  // Parser.
  ESNode* MakeNode(int kind, ESNode* a = nullptr, ESNode* b = nullptr, ESNode* c = nullptr, ESNode* d = nullptr);
  ESNode* ParseStatements(int endToken);
  ESNode* ParseBlock();
  ESNode* ParseStatement();
  ESNode* ParseVarStatement();
  ESNode* ParseIfStatement();
  ESNode* ParseWhileOrWith(int keyword);
  ESNode* ParseDoStatement();
  ESNode* ParseForStatement();
  ESNode* ParseJumpStatement(int keyword);
  ESNode* ParseReturnStatement();
  ESNode* ParseSwitchStatement();
  ESNode* ParseLabelledOrExpression();
  ESNode* ParseExpressionStatement();
  ESNode* ParseParenthesized();
  ESNode* ParseVarList();
  void ExpectSemicolon();
  ESNode* ParseExpression();
  ESNode* ParseOptionalExpression();
  ESNode* ParseAssignment();
  ESNode* ParseConditional();
  ESNode* ParseLogicalOr();
  ESNode* ParseLogicalAnd();
  ESNode* ParseBinary(int level);
  ESNode* ParseUnary();
  ESNode* ParsePostfix();
  ESNode* ParseMemberChain(bool allowCalls);
  ESNode* ParsePrimary();
  ESNode* ParseArguments();
  ESNode* ParseFunction(bool declaration);
  void ParseParameters(int endToken);
  ESAtom* ExpectIdentifier();
  ESAtom* NumberKeyName(double d);
  void Enter();
  void Leave() { nesting--; }
  void CheckStack();

  // Declarations and names.
  void Declare(ESAtom* name, I32 flags, bool hiding);
  // How a name resolves: a global slot, a formal argument, a local, or by
  // name at run time (inside `with`, or past the slots an operand can hold).
  enum { RESOLVE_GLOBAL = 0, RESOLVE_ARG = 1, RESOLVE_LOCAL = 2, RESOLVE_BY_NAME = 3 };
  void Resolve(ESAtom* name, int* kind, int* index);
  void MarkActivation(ESNode* fn);
  ESAtom* HiddenName();

  // Code generation.
  void Op(int op, I32 ln);
  int AtomOp(ESAtom* name);   // the unit's operand for a name or string constant
  void EmitOp16(int op, int operand, I32 ln);
  void EmitOp16x2(int op, int a, int b, I32 ln);
  void EmitChainedJump(int op, I32* chain, I32 ln);
  int EmitForwardJump(int op, I32 ln);
  void Patch(I32 chain, int target);
  void ResetChains(ESNode* n);
  void GenStatement(ESNode* n, bool value);
  void GenStatementBody(ESNode* n, bool value);
  void GenStatementList(ESNode* n);
  void GenIf(ESNode* n);
  void GenWhile(ESNode* n);
  void GenDo(ESNode* n);
  void GenFor(ESNode* n);
  void GenForIn(ESNode* n);
  void GenSwitch(ESNode* n);
  void GenWith(ESNode* n);
  void GenReturn(ESNode* n);
  void GenExpression(ESNode* n, bool value);
  void GenLoad(ESNode* id, I32 ln);
  void GenStore(ESNode* target, I32 ln);
  void GenCompoundAssign(ESNode* n, bool value);
  void GenIncDec(ESNode* n, bool value);
  void GenDelete(ESNode* n, bool value);
  void GenBinary(ESNode* n, bool value);
  void GenCall(ESNode* n, bool value);
  void GenArrayElements(ESNode* list, int* count);
  void GenObjectEntries(ESNode* list);
  void GenJumpOut(ESNode* n, bool isBreak);
  void CompilePendingFunctions(I32 ln);
  void CompileBody(ESNode* fn, I32 ln, bool alwaysTwice);
  int OpFor(int base, int resolveKind);

  std::vector<ESNode*> pending;   // function nodes parsed, not yet compiled
  std::vector<ESNode*> allNodes;  // every node made; freed when the compilation ends
  size_t functionsAtStart;        // context functions before this compilation
  bool committed;                 // the compilation succeeded
  I32 nesting;                    // parser recursion depth
  I32 hiddenNames;                // hidden names made by this compilation
  const char* stackStart;         // host stack position when the compilation began
};

// The compile drivers. A program nested more deeply than the caller's stack
// comfortably holds is compiled again on a thread with a large stack, so the
// nesting limits are the same on every thread and in every build.
ESCode* ES_CompileProgram(ESContext* cx, const QString& text);
ESObject* ES_CompileFunction(ESContext* cx, const QString& params, const QString& body);

bool ES_IsPure(ESNode* n);
