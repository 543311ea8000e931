// dsampexprs.h: the data sampling expressions as the session keeps them:
// the texts in row order, each row's expression and its evaluated result
// (the type, size and signedness its values are read and shown with), and
// whether rows came back from a saved state unchecked, their results
// waiting for a target. The sample store takes its raw-sample layout from
// these rows; the data sampling window shows them with the store's
// statistics. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "expr/expression.h"
#include "expr/symbol.h"

class CDataSamplingExpressions : public QObject {
  Q_OBJECT
 public:
  static CDataSamplingExpressions* Instance();
  ~CDataSamplingExpressions() override;

  int Count() const { return expressions.size(); }
  QStringList Texts() const;
  int IndexOf(const QString& text) const;
  // The row's expression; a shared empty one outside the rows.
  CExpression& Expression(int row);
  // The row's evaluated result; an empty symbol outside the rows.
  const CSymbol& Result(int row) const;
  // The result a row shows for an expression, evaluated now: named after
  // the text, a root when it names something of the program.
  static CSymbol Evaluate(CExpression& expression);

  // Appends a row, evaluated once for its result. `unchecked`: the row came
  // back without a target to check it against; its result is evaluated
  // again once one is there (EvaluatePending).
  void Append(const QString& text, bool unchecked);
  void Remove(int row);
  // Every row goes.
  void Clear();
  // Evaluates every row again and announces the new results.
  void EvaluateResults();
  // Whether rows wait for a target to be evaluated; the evaluation of them
  // (every row, since a row's layout depends on the others) clears it.
  bool EvaluationPending() const { return pending; }
  void EvaluatePending();

 signals:
  // Rows were added, removed or cleared (once per call).
  void RowsChanged();
  // The rows' results were evaluated again.
  void ResultsChanged();

 private:
  CDataSamplingExpressions() = default;
  QList<CExpression*> expressions;  // owned, one per row
  QList<CSymbol> results;           // each row's evaluated result
  bool pending = false;
};
