// scrinterp.h: the project-script interpreter: one fixed heap, the reader,
// the identifier table, declarations, statements and expressions. There is
// no compiled form: bodies are read and acted on in the same pass.
// Thread rule: GUI thread only; one context per loaded script.
#pragma once

#include "foundation/types.h"

enum {
  SCR_HEAP_SIZE = 1000000,
  SCR_MAX_PARAMS = 32,       // argument slots of one call
  SCR_MAX_NATIVE_ARGS = 8,   // arguments a native implementation takes
  SCR_MAX_CALL_DEPTH = 200,  // nested script calls
  SCR_MAX_NESTING = 2500,    // nested statements, expressions and calls together
  SCR_LITERAL_BUCKETS = 1024,
  SCR_WATCH_STATEMENTS = 4096,  // statements between two looks at the clock
  SCR_ASK_STOP_MS = 5000,       // a call running this long asks whether to stop it
  SCR_WATCH_POLL_MS = 250,      // how often the watch is looked at while a command waits
};

enum SCR_KIND : U32 {
  SCR_KIND_BASETYPE = 0,
  SCR_KIND_CONSTANT = 4,
  SCR_KIND_POINTER = 6,
  SCR_KIND_FUNCTION = 7,
  SCR_KIND_QUALIFIER = 8,
  SCR_KIND_ATTRIBUTE = 9,
  SCR_KIND_RETTYPE = 10,
  SCR_KIND_VARIABLE = 11,
  SCR_KIND_ARRAY = 12,
};

// What an expression is expected to yield.
enum SCR_EXPECT { SCR_EXPECT_ANY = 0, SCR_EXPECT_NUMBER = 1, SCR_EXPECT_STRING = 2 };

// A native implementation: the argument slots in parameter order, at most
// eight used; the result is the 64-bit value the script sees.
typedef U64 (*SCR_NATIVE_FUNC)(const U64* args);

struct SCR_IDENT;

struct SCR_ATTACHMENT {
  SCR_ATTACHMENT* next;  // next attachment of the owner
  SCR_IDENT* entry;      // the qualifier or attribute
};

struct SCR_IDENT {
  SCR_IDENT* next;         // next entry of its list
  SCR_ATTACHMENT* attach;  // qualifiers or attributes
  const char* name;        // "" for anonymous entries
  U32 kind;                // SCR_KIND
  I64 value;               // size, constant value, qualifier or attribute code
  SCR_IDENT* type;         // pointer/array element, variable type, return-type holder
  U8* storage;             // variable storage; the literal's characters
  I32 count;               // array element count
  SCR_IDENT* params;       // function: first parameter entry
  const char* body;        // script function: position after the parameter list
  const char* lineStart;   // line start at the body position
  I32 line;                // line at the body position
  SCR_NATIVE_FUNC native;  // native function: the implementation
  U8 untyped;              // native: any argument kind for every parameter
  U8 escaped;              // native: string arguments may hold \" and \\ escapes
  U8 apiAttr;              // the head carried the attribute __api__
};

struct SCR_LEXER;
typedef void (*SCR_ERROR_FUNC)(SCR_LEXER* lexer);

struct SCR_LEXER {
  const char* text;       // first character of the script (owned by the host)
  const char* pos;        // current reading position
  const char* lineStart;  // last line feed read, null on the first line
  I32 line;               // current line, 1 for the first
  I32 errorColumn;        // column recorded with the last error
  bool error;             // an error was recorded; everything fails until cleared
  volatile bool abort;    // the host stops the running script
  const char* message;    // text of the last error
  char messageBuf[320];   // formatted messages
  SCR_ERROR_FUNC onError; // host callback for every recorded error
};

// A string literal made once per text position and escape mode.
struct SCR_LITERAL {
  SCR_LITERAL* next;  // next of its bucket
  const char* pos;    // opening quote
  U8 escaped;         // escape mode it was read in
  SCR_IDENT* entry;   // the literal's variable entry
};

struct SCR_CONTEXT {
  U8* bottom;                 // next free byte of the bottom region
  U8* top;                    // first used byte of the top region
  U8* heapStart;              // the heap block
  U8* heapEnd;                // one past its last byte
  SCR_LEXER lex;              // reader state
  SCR_IDENT* globalFirst;     // global identifier list
  SCR_IDENT* globalLast;
  SCR_IDENT* localFirst;      // scope of the running script function
  SCR_IDENT* localLast;
  SCR_IDENT* constChar;       // the type __const_char
  SCR_IDENT* constQual;       // the qualifier const
  I32 callDepth;              // nested script calls
  I32 nesting;                // nested statements, expressions and calls
  bool skipRest;              // a call's argument failed: the statement reads on without effect
  U32 statements;             // executed statements, counted for the watch
  U64 watchStartMs;           // when the watched call began
  U64 askAtMs;                // when the running call asks whether to stop; 0: not watched
  const char* watchedName;    // the function the host called, named in the question
  bool asking;                // the question is open (its event loop may poll the watch again)
  bool stopRequested;         // the user (or the headless limit) stopped the watched call
  SCR_LITERAL* literals[SCR_LITERAL_BUCKETS];  // literals by text position
  SCR_IDENT volatileWord;     // the first seeded word lives in the context
};

// ---- heap, reader, identifier table ------------------------------------------------
SCR_CONTEXT* SCR_InitInterpreter(U8* heap, const char* text, SCR_ERROR_FUNC onError);
void* SCR_AllocBottom(SCR_CONTEXT* ctx, U64 size);
void* SCR_AllocTop(SCR_CONTEXT* ctx, U64 size);
bool SCR_SkipBlanks(SCR_LEXER* lex);
int SCR_IdentLength(const char* pos);
bool SCR_IsIdentChar(char c);
int SCR_MatchKeyword(SCR_LEXER* lex, const char* word);
I64 SCR_ParseInteger(SCR_LEXER* lex, bool quiet);
SCR_IDENT* SCR_Lookup(SCR_CONTEXT* ctx, const char* text, int length);
SCR_IDENT* SCR_ParseIdentifier(SCR_CONTEXT* ctx);
char* SCR_CopyText(SCR_CONTEXT* ctx, int length);
int SCR_Attach(SCR_CONTEXT* ctx, SCR_IDENT* entry, SCR_IDENT* owner);
int SCR_AddConstant(SCR_CONTEXT* ctx, const char* name, I64 value);
void SCR_SetError(SCR_LEXER* lex, const char* message);
void SCR_ReportError(SCR_LEXER* lex, const char* format, ...);

// ---- declarations ---------------------------------------------------------------------
int SCR_ParseScript(SCR_CONTEXT* ctx);
int SCR_ParseConstant(SCR_CONTEXT* ctx);
int SCR_ParseDeclaration(SCR_CONTEXT* ctx, SCR_IDENT* first, bool local);
SCR_IDENT* SCR_ParseFunctionHead(SCR_CONTEXT* ctx);
int SCR_SkipBody(SCR_CONTEXT* ctx);

// ---- statements and expressions -----------------------------------------------------------
int SCR_RunBody(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result);
int SCR_ExecStatement(SCR_CONTEXT* ctx, SCR_IDENT* func, I64* result, bool execute);
// Starts watching a call from the host: after SCR_ASK_STOP_MS without
// returning the user is asked whether to stop it (and again each time that
// long after a "no"); a stop fails the call with an error at the line it
// reached. SCR_UnwatchCall ends the watch. The watch is looked at every few
// thousand statements, after every native call and, while a native waits
// and handles events, by SCR_PollWatch, so the question comes after the same
// time whatever the running code calls.
void SCR_WatchCall(SCR_CONTEXT* ctx, const char* name);
void SCR_UnwatchCall(SCR_CONTEXT* ctx);
// Asks when the watched call is due; true when it is to stop (the running
// code then fails at its next statement or native return).
bool SCR_PollWatch(SCR_CONTEXT* ctx);
int SCR_EvalExpression(SCR_CONTEXT* ctx, bool execute, SCR_IDENT** object, I64* value, int expected, bool single,
                       bool escapes);
int SCR_CallScriptFunction(SCR_CONTEXT* ctx, SCR_IDENT* func, const U64* args, I64* result);
int SCR_CallNative(SCR_IDENT* func, const U64* args, I64* result);
// Binds the parameters of func to the slots as a new local scope (from the
// top region); -1 when the heap is full.
int SCR_BindParams(SCR_CONTEXT* ctx, SCR_IDENT* func, const U64* args);
I64 SCR_LoadValue(SCR_CONTEXT* ctx, SCR_IDENT* var);
int SCR_StoreValue(SCR_CONTEXT* ctx, SCR_IDENT* var, I64 index, I64 value);
bool SCR_IsNativeFunction(const SCR_IDENT* func);
