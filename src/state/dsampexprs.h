// dsampexprs.h: the data sampling expressions as the session keeps them:
// the texts in row order, each row's expression and its evaluated result
// (the type, size and signedness its values are read and shown with), each
// row's settings (display format, memory zone, graph colour, scale and
// shown state), whether rows came back from a saved state unchecked, their
// results waiting for a target, and the expression lines of the user file. The sample store takes its raw-sample layout from
// these rows; the data sampling window shows them with the store's
// statistics. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <functional>
#include <QString>
#include <QStringList>

#include "expr/expression.h"
#include "expr/symbol.h"

class CUserFile;

// A row's settings, kept with the row and written to the user file.
struct DSEXPR_SETTINGS {
  int displayFormat = 0;  // 0: the table's default
  QString zone;           // memory zone; empty: the default one
  // The graph's series settings; `seriesSet` false: the series' defaults.
  QString colour = QStringLiteral("#000000");  // as a colour name
  double scale = 1.0;
  bool shown = true;
  bool seriesSet = false;
};

// One expression line of the user file as read.
struct DSEXPR_LINE {
  QString expression;
  DSEXPR_SETTINGS settings;
};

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
  // The row's settings; defaults outside the rows.
  const DSEXPR_SETTINGS& Settings(int row) const;
  void SetDisplayFormat(int row, int format);
  // Every row back to the table's default format.
  void ClearDisplayFormats();
  void SetZone(int row, const QString& zone);
  void SetSeriesSettings(int row, const QString& colour, double scale, bool shown);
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
  QList<DSEXPR_SETTINGS> settings;  // each row's settings
  bool pending = false;
};

// ---- the expression lines of the user file ----

// The pairs of a settings line: split at commas outside double quotes, each
// part at its first '='; keys and values trimmed and unquoted (a doubled
// quote inside quotes stands for one).
QList<QPair<QString, QString>> DSEXPR_SplitSettingLine(const QString& line);
DSEXPR_LINE DSEXPR_ParseSettingLine(const QString& line);
// A text in double quotes, inner double quotes doubled.
QString DSEXPR_QuoteSettingText(const QString& text);
// The line of a row with its settings.
QString DSEXPR_FormatSettingLine(const QString& text, const DSEXPR_SETTINGS& settings);

// The lines to write: one per row, or the file's own lines while the
// session-save preference keeps sampling out. `series` (may be empty) puts
// in a row's colour (a "#rrggbb" name), scale and shown state as the graph
// shows them.
QStringList DSEXPR_GetUserFileLines(const CUserFile& file,
                                    const std::function<void(int row, DSEXPR_SETTINGS* s)>& series);
// Adds the file's expressions that are missing through `add` (which runs
// the checks and returns the rows added) and gives the rows the settings of
// their lines; a row no line names keeps its own.
void DSEXPR_RestoreUserFile(const CUserFile& file, const std::function<int(const QStringList& texts)>& add);
