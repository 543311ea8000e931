// dsampexprs.cpp: the data sampling expressions of the session.
#include "state/dsampexprs.h"

CDataSamplingExpressions* CDataSamplingExpressions::Instance() {
  static CDataSamplingExpressions* rows = new CDataSamplingExpressions();
  return rows;
}

CDataSamplingExpressions::~CDataSamplingExpressions() { qDeleteAll(expressions); }

QStringList CDataSamplingExpressions::Texts() const {
  QStringList texts;
  for (const CExpression* e : expressions) texts << e->text;
  return texts;
}

int CDataSamplingExpressions::IndexOf(const QString& text) const {
  for (int row = 0; row < expressions.size(); row++)
    if (expressions[row]->text == text) return row;
  return -1;
}

CExpression& CDataSamplingExpressions::Expression(int row) {
  static CExpression empty;
  if (row < 0 || row >= expressions.size()) {
    empty = CExpression();
    return empty;
  }
  return *expressions[row];
}

const CSymbol& CDataSamplingExpressions::Result(int row) const {
  static const CSymbol none;
  return row >= 0 && row < results.size() ? results[row] : none;
}

CSymbol CDataSamplingExpressions::Evaluate(CExpression& e) {
  e.Evaluate(CSrcLoc());
  CSymbol r = e.GetResult();
  const bool named = !r.name.isEmpty() || !r.type.name.isEmpty();
  r.name = e.text;
  r.expression.clear();
  if (named) r.MarkAsRoot();
  return r;
}

void CDataSamplingExpressions::Append(const QString& text, bool unchecked) {
  CExpression* e = new CExpression(text);
  results.append(Evaluate(*e));
  expressions.append(e);
  if (unchecked) pending = true;
  emit RowsChanged();
}

void CDataSamplingExpressions::Remove(int row) {
  if (row < 0 || row >= expressions.size()) return;
  delete expressions.takeAt(row);
  results.removeAt(row);
  emit RowsChanged();
}

void CDataSamplingExpressions::Clear() {
  qDeleteAll(expressions);
  expressions.clear();
  results.clear();
  pending = false;
  emit RowsChanged();
}

void CDataSamplingExpressions::EvaluateResults() {
  for (int row = 0; row < expressions.size(); row++) results[row] = Evaluate(*expressions[row]);
  emit ResultsChanged();
}

void CDataSamplingExpressions::EvaluatePending() {
  if (!pending) return;
  pending = false;
  EvaluateResults();
}
