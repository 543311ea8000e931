// exprparse.h: the front end of the expression evaluator: the tokenizer,
// the rewriting of casts, unary operators and file-scoped names, the
// conversion to postfix order and the building of the operator tree.
// Any thread; no shared state besides the operator table.
#pragma once

#include <QString>
#include <QVector>
#include <QStringList>
#include "foundation/types.h"

// Result codes shared by parsing and evaluation.
enum EXPR_ERRORS : I32 {
  EXPR_OK = 0,
  EXPR_ERR_UNSPECIFIED = -1,
  EXPR_ERR_SYNTAX = -2,
  EXPR_ERR_EVALUATION = -3,
  EXPR_ERR_READOUT = -4,
  EXPR_ERR_BUFFER_SIZE = -5,
  EXPR_ERR_UNKNOWN_OPERAND = -6,
};
QString EXPR_ErrorText(I32 code);

// Deeper bracket or operator nesting is refused as a syntax error, so that
// nothing downstream recurses without bound. Length is bounded only far
// beyond what a person writes, so that a text of a megabyte cannot hold the
// program for long nor fill its memory with operands.
enum { EXPR_MAX_NESTING = 1000, EXPR_MAX_TOKENS = 200000 };

/* One node of an operator tree; leaves are operands. Owns its children. */
// Deletes a binary tree of nodes (left and right children) without
// recursing, since a flat chain of operators is as deep as it is long: each
// node's children are detached before it goes, so its destructor frees
// nothing more.
template <typename Node>
void EXPR_DeleteTree(Node* root) {
  QVector<Node*> stack;
  if (root) stack.append(root);
  while (!stack.isEmpty()) {
    Node* n = stack.takeLast();
    if (n->left) stack.append(n->left);
    if (n->right) stack.append(n->right);
    n->left = n->right = nullptr;
    delete n;
  }
}

struct EXPR_PARSE_NODE {
  QString text;
  EXPR_PARSE_NODE* left = nullptr;   // single operand of a unary operator
  EXPR_PARSE_NODE* right = nullptr;
  ~EXPR_PARSE_NODE();
};

// 0 a token, -1 end of text, -2 nothing can start here (or a bad number).
int EXPR_NextToken(const QString& text, int& pos, QString& token);
int EXPR_ResolveCasts(QStringList& tokens);
bool EXPR_IsCastAt(const QStringList& tokens, int index);
int EXPR_MarkUnaryOperators(QStringList& tokens);
int EXPR_JoinFileScopes(QStringList& tokens);
// 0, or -2 on unbalanced or too deeply nested brackets.
int EXPR_ToPostfix(const QStringList& infix, QStringList& postfix);
// 0 with the root (caller owns it), or -2.
int EXPR_BuildTree(const QStringList& postfix, EXPR_PARSE_NODE** root);

// The whole parse of a text: tokens, the three rewriting steps and postfix
// order. 0, or -2 with the error text set.
int EXPR_ParseText(const QString& text, QStringList& infix, QStringList& postfix, QString& errorText);
