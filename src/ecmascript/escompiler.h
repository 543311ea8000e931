// escompiler.h: the compiler from script text to code units: lexer, parser
// (syntax tree of ESNode), code generator and compile driver.
#pragma once

#include "ecmascript/es.h"
#include "ecmascript/escode.h"

#include <QMap>

// Token numbers; below 128 a token is the character with that code.
constexpr int T_EOF = 128; constexpr int T_ANDEQ = 129; constexpr int T_OREQ = 130; constexpr int T_XOREQ = 131;
constexpr int T_SHLEQ = 132; constexpr int T_SHREQ = 133; constexpr int T_USHREQ = 134; constexpr int T_ADDEQ = 135;
constexpr int T_SUBEQ = 136; constexpr int T_MULEQ = 137; constexpr int T_DIVEQ = 138; constexpr int T_MODEQ = 139;
constexpr int T_OROR = 140; constexpr int T_ANDAND = 141; constexpr int T_SEQ = 142; constexpr int T_SNE = 143;
constexpr int T_EQ = 144; constexpr int T_NE = 145; constexpr int T_LE = 146; constexpr int T_GE = 147;
constexpr int T_SHL = 148; constexpr int T_SHR = 149; constexpr int T_USHR = 150; constexpr int T_INC = 151;
constexpr int T_DEC = 152; constexpr int T_NUMBER = 153; constexpr int T_IDENT = 159; constexpr int T_STRING = 161;
constexpr int T_THIS = 162; constexpr int T_TYPEOF = 163; constexpr int T_DELETE = 164; constexpr int T_VOID = 165;
constexpr int T_WHILE = 166; constexpr int T_FOR = 167; constexpr int T_BREAK = 168; constexpr int T_CONTINUE = 169;
constexpr int T_WITH = 170; constexpr int T_RETURN = 171; constexpr int T_FUNCTION = 172; constexpr int T_VAR = 173;
constexpr int T_IF = 174; constexpr int T_ELSE = 175; constexpr int T_IN = 176; constexpr int T_NEW = 177;
constexpr int T_CASE = 178; constexpr int T_DEFAULT = 179; constexpr int T_SWITCH = 180; constexpr int T_TRUE = 181;
constexpr int T_FALSE = 182; constexpr int T_NULL = 183; constexpr int N_POSTINC = 186; constexpr int N_POSTDEC = 187;
constexpr int N_NEG = 188; constexpr int N_POS = 189; constexpr int N_CALL = 190; constexpr int N_NEWCALL = 191;
constexpr int N_FORIN = 192; constexpr int N_FORVAR = 193; constexpr int N_FORVARIN = 194; constexpr int N_ARRAYINIT = 195;
constexpr int N_OBJECTINIT = 196; constexpr int N_ELISION = 197; constexpr int N_LABEL = 198; constexpr int T_CATCH = 199;
constexpr int T_CLASS = 200; constexpr int T_CONST = 201; constexpr int T_DEBUGGER = 202; constexpr int T_DO = 203;
constexpr int T_ENUM = 204; constexpr int T_EXPORT = 205; constexpr int T_EXTENDS = 206; constexpr int T_FINALLY = 207;
constexpr int T_IMPORT = 208; constexpr int T_SUPER = 209; constexpr int T_THROW = 210; constexpr int T_TRY = 211;
constexpr int N_LIST = 59; constexpr int N_COMMA = 44; constexpr int N_ENTRY = 58; constexpr int N_MEMBER = 46;
constexpr int N_INDEX = 91; constexpr int N_COND = 63;

QString ES_TokenName(int token);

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
  int NextToken();
  int Peek();
  void Expect(int token);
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
  I32 tokenValue;                           // atom or constant index of the last token
  I32 line;                                 // current line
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
  ESAtom* NumberKeyName(double d);
  void Enter();
  void Leave() { nesting--; }

  // Declarations and names.
  void Declare(ESAtom* name, I32 flags, bool hiding);
  void Resolve(ESAtom* name, int* kind, int* index);
  void MarkActivation(ESNode* fn);
  ESAtom* HiddenName();

  // Code generation.
  void Op(int op, I32 ln);
  void EmitOp16(int op, int operand, I32 ln);
  void EmitOp16x2(int op, int a, int b, I32 ln);
  void EmitChainedJump(int op, I32* chain, I32 ln);
  int EmitForwardJump(int op, I32 ln);
  void Patch(I32 chain, int target);
  void ResetChains(ESNode* n);
  void GenStatement(ESNode* n, bool value);
  void GenStatementBody(ESNode* n, bool value);
  void GenExpression(ESNode* n, bool value);
  void GenLoad(ESNode* id, I32 ln);
  void GenStore(ESNode* target, I32 ln);
  void GenCompoundAssign(ESNode* n, bool value);
  void GenIncDec(ESNode* n, bool value);
  void GenDelete(ESNode* n, bool value);
  void GenCall(ESNode* n, bool value);
  void GenArrayElements(ESNode* list, int* count);
  void GenObjectEntries(ESNode* list);
  void GenJumpOut(ESNode* n, bool isBreak);
  void CompilePendingFunctions(I32 ln);
  void CompileBody(ESNode* fn, ESNode* body, I32 ln);
  int OpFor(int base, int resolveKind);

  std::vector<ESNode*> pending;   // function nodes parsed, not yet compiled
  std::vector<ESNode*> allNodes;  // every node made; freed when the compilation ends
  size_t functionsAtStart;        // context functions before this compilation
  bool committed;                 // the compilation succeeded
  I32 nesting;                    // parser recursion depth
};

bool ES_IsPure(ESNode* n);
